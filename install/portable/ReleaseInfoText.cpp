#include "install/portable/ReleaseInfoText.h"

namespace {

bool StartsWith(const std::string& text, std::size_t at, std::string_view prefix)
{
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Index one past the end of `terminator` from `at` on, or the end of the text.
std::size_t After(const std::string& text, std::size_t at, std::string_view terminator)
{
    std::size_t found = text.find(terminator, at);
    return found == std::string::npos ? text.size() : found + terminator.size();
}

}  // namespace

std::wstring ReleaseInfoRefusal(std::string_view bytes)
{
    if (bytes.size() > kMaxReleaseInfoBytes) return L"the file is larger than 1 MiB";
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes)
        if (c != 0) text += c;

    std::size_t depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (StartsWith(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (StartsWith(text, i, "<?")) {
            i = After(text, i + 2, "?>");
        } else if (StartsWith(text, i, "<!")) {
            // <!DOCTYPE, and any other declaration that only a document type may hold.
            return L"the file holds a document type declaration";
        } else if (StartsWith(text, i, "</")) {
            if (depth > 0) --depth;
            i = After(text, i + 2, ">");
        } else {
            // A start tag: to its ">" outside quoted attribute values; "/>" closes it at once.
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < text.size(); ++j) {
                char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool empty = j < text.size() && text[j - 1] == '/';
            if (!empty && ++depth > kMaxReleaseInfoDepth) return L"elements are nested too deeply";
            i = j + 1;
        }
    }
    return {};
}
