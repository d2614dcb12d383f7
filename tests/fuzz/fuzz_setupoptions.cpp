// The installer's command line: the options a deployment script gives.
//
// Input: pieces (a length byte, then its bytes), each one argument.
//
// Properties:
// - an accepted line has a full install folder that ends with "\", is no root, and that the
//   parser accepts again as /DIR with the same result;
// - a silent mode that is accepted has a recorder type 1 to 4; a type is only ever 1 to 4 or -1;
// - a refused line says why;
// - the result does not depend on the case of the option names.
#include "tests/fuzz/FuzzInput.h"
#include "install/portable/PathRules.h"
#include "install/portable/SetupOptions.h"

#include <string>
#include <vector>

namespace {

std::wstring UpperAsciiNames(const std::wstring& arg)
{
    std::wstring out = arg;
    const size_t equals = out.find(L'=');
    for (size_t i = 0; i < out.size() && i < equals; ++i)
        if (out[i] >= L'a' && out[i] <= L'z') out[i] = wchar_t(out[i] - L'a' + L'A');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    std::vector<std::wstring> args;
    while (in.Left() > 0 && args.size() < 16) args.push_back(WideFromBytes(in.Piece(), true));

    const TSetupOptions options = ParseSetupOptions(args);
    FUZZ_CHECK(options.Type == -1 || (options.Type >= 1 && options.Type <= 4));
    if (options.Error.empty()) {
        FUZZ_CHECK(!options.Dir.empty() && options.Dir.back() == L'\\');
        FUZZ_CHECK(!IsRootPath(options.Dir));
        FUZZ_CHECK(IsFullPath(options.Dir));
        if (options.Mode != TSetupMode::Interactive && !options.Help) FUZZ_CHECK(options.Type >= 1);
        const TSetupOptions again = ParseSetupOptions({L"/DIR=" + options.Dir});
        FUZZ_CHECK(again.Error.empty() && again.Dir == options.Dir);
    }

    std::vector<std::wstring> upper;
    for (const std::wstring& arg : args) upper.push_back(UpperAsciiNames(arg));
    const TSetupOptions same = ParseSetupOptions(upper);
    FUZZ_CHECK(same.Error.empty() == options.Error.empty());
    FUZZ_CHECK(same.Mode == options.Mode && same.Type == options.Type && same.Dir == options.Dir &&
               same.NoDriver == options.NoDriver && same.Help == options.Help && same.LogFile == options.LogFile);
    return 0;
}
