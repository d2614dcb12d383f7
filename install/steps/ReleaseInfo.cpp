#include "install/steps/ReleaseInfo.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"
#include "install/copy/FileOps.h"
#include "install/portable/ReleaseInfoText.h"

#include <windows.h>
#include <oleauto.h>
#include <msxml2.h>

#include <cwctype>

namespace {

// The XML DOM document of the system's XML services and the interface this code uses. The
// toolchain declares the interfaces but ships no library with their identifiers.
constexpr CLSID kClsidDomDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr CLSID kClsidDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
constexpr IID kIidXmlDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

class Bstr {
public:
    explicit Bstr(const std::wstring& text) : FText(::SysAllocStringLen(text.data(), UINT(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { ::SysFreeString(FText); }
    BSTR Get() const { return FText; }

private:
    BSTR FText;
};

class Variant {
public:
    Variant() { ::VariantInit(&FValue); }
    explicit Variant(const std::wstring& text) : Variant()
    {
        FValue.vt = VT_BSTR;
        FValue.bstrVal = ::SysAllocStringLen(text.data(), UINT(text.size()));
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { ::VariantClear(&FValue); }
    VARIANT* Put() { ::VariantClear(&FValue); return &FValue; }
    VARIANT* Ptr() { return &FValue; }
    const VARIANT& Get() const { return FValue; }

private:
    VARIANT FValue;
};

void Check(HRESULT result, const wchar_t* action)
{
    if (FAILED(result)) {
        std::wstring reason = SystemErrorText(static_cast<unsigned long>(result));
        wchar_t code[16];
        wsprintfW(code, L"0x%08X", static_cast<unsigned>(result));
        throw EOleError(std::wstring(action) + L" (" + code + L")" + (reason.empty() ? L"" : L": " + reason));
    }
}

ComPtr<IXMLDOMDocument2> CreateDocument()
{
    ComPtr<IXMLDOMDocument2> document;
    HRESULT result = ::CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                        document.PutVoid());
    // Where the version-independent class is not registered, the 3.0 document serves the same way.
    if (FAILED(result))
        result = ::CoCreateInstance(kClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                    document.PutVoid());
    Check(result, L"XML document cannot be created");
    return document;
}

ComPtr<IXMLDOMNode> SelectNode(IXMLDOMNode* from, const wchar_t* path, const wchar_t* missing)
{
    ComPtr<IXMLDOMNode> node;
    Bstr query(path);
    HRESULT result = from->selectSingleNode(query.Get(), node.Put());
    Check(result, L"XML query failed");
    if (!node) throw EError(missing);
    return node;
}

// Text of a typed value as a whole number; blanks around it are allowed.
int ToInteger(const Variant& value)
{
    Variant text;
    Check(::VariantChangeType(text.Put(), const_cast<VARIANT*>(&value.Get()), 0, VT_BSTR),
          L"value cannot be read");
    std::wstring digits(text.Get().bstrVal ? text.Get().bstrVal : L"",
                        text.Get().bstrVal ? ::SysStringLen(text.Get().bstrVal) : 0);
    std::wstring trimmed = TrimControl(digits);
    size_t at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed[at] == L'+' || trimmed[at] == L'-')) negative = trimmed[at++] == L'-';
    long long number = 0;
    bool valid = at < trimmed.size() && trimmed.size() - at <= 10;
    for (size_t i = at; valid && i < trimmed.size(); ++i) {
        if (trimmed[i] < L'0' || trimmed[i] > L'9') valid = false;
        else number = number * 10 + (trimmed[i] - L'0');
    }
    if (!valid || number > 2147483647LL + (negative ? 1 : 0))
        throw EConvertError(FormatText(L"'%s' is not a valid integer value", {digits}));
    return int(negative ? -number : number);
}

// The file's bytes, refused before any parsing when they are more than the release information
// can be (too large, a document type, deep nesting).
std::string CheckFileBeforeParsing(const std::wstring& path)
{
    UniqueHandle file(FsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file) throw EError(L"file cannot be opened: " + SystemErrorText(::GetLastError()));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) throw EError(L"file cannot be read: " + SystemErrorText(::GetLastError()));
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxReleaseInfoBytes)
        throw EError(L"the file is larger than 1 MiB");
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!bytes.empty() && !::ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &got, nullptr))
        throw EError(L"file cannot be read: " + SystemErrorText(::GetLastError()));
    bytes.resize(got);
    std::wstring refusal = ReleaseInfoRefusal(bytes);
    if (!refusal.empty()) throw EError(refusal);
    return bytes;
}

// A stream in memory over the bytes (or an empty one), for the document to load from or save to:
// the file itself is read and written only through the run's own handles.
ComPtr<IStream> MemoryStream(const std::string& bytes)
{
    ComPtr<IStream> stream;
    Check(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), L"XML document cannot be set up");
    ULONG written = 0;
    if (!bytes.empty()) Check(stream->Write(bytes.data(), ULONG(bytes.size()), &written), L"XML document cannot be set up");
    LARGE_INTEGER start{};
    Check(stream->Seek(start, STREAM_SEEK_SET, nullptr), L"XML document cannot be set up");
    return stream;
}

std::string StreamBytes(IStream* stream)
{
    STATSTG stat{};
    Check(stream->Stat(&stat, STATFLAG_NONAME), L"file cannot be saved");
    std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    Check(stream->Seek(start, STREAM_SEEK_SET, nullptr), L"file cannot be saved");
    ULONG got = 0;
    if (!bytes.empty()) Check(stream->Read(bytes.data(), ULONG(bytes.size()), &got), L"file cannot be saved");
    bytes.resize(got);
    return bytes;
}

// Switches off what a parser must not do with a file from a medium: fetch external resources
// (entities, schemas) and process a document type. Where the XML services do not know a setting,
// the check before parsing still refuses such files.
void RestrictParser(IXMLDOMDocument2* document)
{
    document->put_resolveExternals(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    Bstr prohibitDtd(L"ProhibitDTD");
    VARIANT on;
    ::VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    document->setProperty(prohibitDtd.Get(), on);
}

void Update(const std::wstring& path, const std::wstring& level)
{
    const std::string bytes = CheckFileBeforeParsing(path);
    ComPtr<IXMLDOMDocument2> document = CreateDocument();
    Check(document->put_async(VARIANT_FALSE), L"XML document cannot be set up");
    RestrictParser(document.Get());
    ComPtr<IStream> input = MemoryStream(bytes);
    VARIANT source;
    ::VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = input.Get();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Neither the load's result nor its flag is needed: the bytes are in memory already, and
    // bytes that do not parse (some parsers fail the load of a stream for them) leave no root
    // element, which is the error told below.
    document->load(source, &loaded);

    ComPtr<IXMLDOMElement> element;
    Check(document->get_documentElement(element.Put()), L"XML document cannot be read");
    if (!element) throw EError(L"the file holds no XML element ROOT");
    ComPtr<IXMLDOMNode> root = SelectNode(element.Get(), L"/ROOT", L"the file holds no XML element ROOT");

    int version = 0;
    ComPtr<IXMLDOMNode> versionNode;
    {
        Bstr query(L"Version");
        Check(root->selectSingleNode(query.Get(), versionNode.Put()), L"XML query failed");
    }
    if (versionNode) {
        Variant value;
        Check(versionNode->get_nodeTypedValue(value.Put()), L"Version cannot be read");
        version = ToInteger(value);
    }
    if (version != 1) throw EError(L"unknown release file version");

    ComPtr<IXMLDOMNode> levelNode = SelectNode(root.Get(), L"Level", L"the file holds no element ROOT/Level");
    Variant newLevel(level);
    HRESULT result = levelNode->put_nodeTypedValue(newLevel.Get());
    if (result == E_NOTIMPL) {
        Bstr text(level);
        result = levelNode->put_text(text.Get());
    }
    Check(result, L"Level cannot be set");

    // Saved under the temporary name, flushed, then put in the old file's place: the release
    // information is never seen half written, also after a power cut.
    // The temporary is created new by this program first (a name of this program that is there
    // already, or a link of that name, is removed, never followed), then the document saved into it.
    // The document is saved into memory, then written whole (WriteFileWhole) through the run's
    // own temporary, which is created new.
    ComPtr<IStream> output = MemoryStream(std::string());
    VARIANT destination;
    ::VariantInit(&destination);
    destination.vt = VT_UNKNOWN;
    destination.punkVal = output.Get();
    Check(document->save(destination), L"file cannot be saved");
    const std::string saved = StreamBytes(output.Get());
    if (const DWORD code = WriteFileWhole(path, saved.data(), saved.size()); code != ERROR_SUCCESS)
        throw EError(L"file cannot be saved: " + SystemErrorText(code));
}

}  // namespace

void UpdateReleaseInfo(const std::wstring& folder, const std::wstring& level)
{
    ComInit com;
    const std::wstring path = folder + L"ReleaseInfo";
    if (!FileExists(path)) throw EError(L"Release info file does not exist");
    try {
        Update(path, level);
    } catch (const EError& e) {
        throw EError(L"Cannot get release information, error: " + e.Message());
    }
}
