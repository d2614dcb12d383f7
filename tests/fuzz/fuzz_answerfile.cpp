// Answer files (/LOADINF): any bytes read as an answer file.
//
// Input: the file's bytes.
//
// Properties:
// - a refused file names a line (1 or more, no further than the file's lines) and a reason, and
//   nothing of it is taken;
// - a file taken, written again and read again gives the same answers, and the written file reads
//   to the same bytes once more (saving is stable);
// - every answer taken is within its range.
#include "framework/portable/IniText.h"
#include "install/portable/AnswerFile.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TAnswerRead read = ReadAnswerFile(bytes);
    if (!read.Ok) {
        FUZZ_CHECK(read.Line >= 1);
        FUZZ_CHECK(!read.Error.empty());
        FUZZ_CHECK(read.Answers == TAnswers());
        // The line named is one of the file's (or the first, for a file without lines).
        size_t lines = 0;
        for (char c : bytes)
            if (c == '\n' || c == '\r') ++lines;
        FUZZ_CHECK(static_cast<size_t>(read.Line) <= lines + 1);
        return 0;
    }
    const TAnswers& a = read.Answers;
    if (a.Type) FUZZ_CHECK(*a.Type >= 1 && *a.Type <= 4);
    if (a.Runtime) FUZZ_CHECK(*a.Runtime == 0 || *a.Runtime == 1);
    if (a.ProgramTimeout) FUZZ_CHECK(*a.ProgramTimeout >= 1 && *a.ProgramTimeout <= kMaxProgramTimeout);
    if (a.Dir) FUZZ_CHECK(!a.Dir->empty() && a.Dir->back() == L'\\' && IsFullPath(*a.Dir));
    const std::string saved = AnswerFileBytes(a);
    const TAnswerRead again = ReadAnswerFile(saved);
    FUZZ_CHECK(again.Ok);
    FUZZ_CHECK(again.Answers == a);
    FUZZ_CHECK(AnswerFileBytes(again.Answers) == saved);
    return 0;
}
