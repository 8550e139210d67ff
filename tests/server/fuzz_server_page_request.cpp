// The page library on any statement text: it answers, refuses or leaves it to others, and never names
// a file outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PageLibrary.h"
#include "platform/foundation/AtomicFile.h"

namespace {

// A temporary tree with one page inside the library's folder, `lib`, and `secret.xml` one level
// above it, where no answer may reach.
struct Library {
    // The process id keeps fuzzers running side by side apart. `root` must stay declared before
    // `library`, whose initializer reads it; both are set before the constructor body creates the
    // folders.
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("hx-fuzz-pages-" + std::to_string(::getpid()));
    dataserver::PageLibrary library{root / "lib"};
    Library() {
        std::filesystem::create_directories(root / "lib/etc/pages/f5");
        platform::writeFileAtomically(root / "lib/etc/pages/f5/quote.xml", "<page/>");
        platform::writeFileAtomically(root / "secret.xml", "secret");
    }
    ~Library() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and shared by later ones, so the files are written once per
    // process.
    static Library l;
    const std::string statement(reinterpret_cast<const char*>(data), size);
    auto answer = l.library.answer(statement, nullptr);
    if (answer) {
        // Only table answers are searched, and only a cell equal to the whole planted text aborts,
        // which the fuzzer reports as a crash.
        if (const auto* table = std::get_if<tables::AnswerTable>(&*answer)) {
            for (uint32_t r = 0; r < table->row_count(); ++r)
                for (int f = 0; f < table->field_count(); ++f)
                    if (table->GetText(table->row(r), f) == "secret") std::abort();
        }
    }
    return 0;
}
