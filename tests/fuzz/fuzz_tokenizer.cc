// Fuzz target: the tokenizer over a whole text, as its readers drive it: tokens read one by
// one, with look-ahead (AcceptToken), one step back and skipped line rests in between, and a
// message at the position reached.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "kri/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    RunReader(
        [text]
        {
            Tokenizer tokenizer(text);
            for (int count = 0; tokenizer.ReadToken(); ++count)
            {
                if (count % 5 == 4)
                {
                    tokenizer.StepBack();
                    tokenizer.ReadToken();
                }
                if (tokenizer.current_.kind == CharacterTokenKind(';'))
                    tokenizer.SkipRestOfLine();
                tokenizer.AcceptToken(kTokenIntegerConstant);
            }
            tokenizer.Report(kTokenizerNotice, "end of text after '%s'",
                             tokenizer.previous_.text.c_str());
        });
    return 0;
}
