#include "platform/foundation/SystemLibrary.h"

#include "TempFolder.h"
#include "platform/RunLoop.h"
#include "platform/foundation/HttpClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

using namespace platform;

namespace {

TEST(SystemLibrary, OpensOnlyALibraryByItsNameAndNamesWhatIsMissing) {
    struct Case {
        const char* name;
        bool opens;
        const char* problem;  // a part of the problem, empty when there is none
    } cases[] = {
        {"libm.so.6", true, ""},
        {"libhx-no-such-library.so.1", false, "libhx-no-such-library.so.1"},
        {"/lib/x86_64-linux-gnu/libm.so.6", false, "is not a library name"},
        {"./libm.so.6", false, "is not a library name"},
        {"", false, "is not a library name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemLibrary library = SystemLibrary::open(c.name);
        EXPECT_EQ(library.isOpen(), c.opens);
        EXPECT_EQ(library.function("cos") != nullptr, c.opens);
        if (*c.problem)
            EXPECT_NE(library.problem().find(c.problem), std::string::npos) << library.problem();
        else
            EXPECT_EQ(library.problem(), "");
    }

    SystemLibrary math = SystemLibrary::open("libm.so.6");
    using Cos = double (*)(double);
    EXPECT_EQ(reinterpret_cast<Cos>(math.function("cos"))(0.0), 1.0);
    EXPECT_EQ(math.function("hx_no_such_function"), nullptr);
    EXPECT_EQ(math.function("hx_nor_this_one"), nullptr);
    EXPECT_EQ(math.problem(), "libm.so.6 has no hx_no_such_function");  // the first one missing
}

// A process whose libcurl cannot be loaded (an unusable file the loader finds first under its name; the
// loader reads its path only at exec, so the check runs in a fresh process) ends every request with
// the reason instead of dying.
TEST(SystemLibrary, WithoutLibcurlARequestFailsWithTheReason) {
    UnusableLibraryFirst library("nocurl", "libcurl.so.4");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HttpClient client;
            std::optional<HttpResponse> answer;
            HttpRequest request;
            request.url = "http://127.0.0.1:1/";
            client.start(request, [&](HttpResponse r) { answer = std::move(r); });
            RunLoop::main().runUntil([&] { return answer.has_value(); }, 10'000);
            std::fprintf(stderr, "answer: %s\n", answer ? answer->error.c_str() : "(none)");
            std::exit(answer && !answer->ok() && client.activeCount() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "answer: HTTP is not available: .*libcurl.so.4");
}

}  // namespace
