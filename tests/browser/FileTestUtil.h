// A scripted data link for the page-library manager and a temporary user folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/FileIO.h"
#include "browser/FileQueryLink.h"
#include "browser/MD5Hex.h"
#include "browser/ZEFileDownOrUpLoadManager.h"
#include "platform/RunLoop.h"
#include "platform/graphics/ImageDecoding.h"
#include "tests/platform/foundation/TempFolder.h"

// Records what the manager sends and leaves it to the test to decide when, and with what, each
// query is answered. Queries get rising numbers and stay in the map after removal, only marked, so
// a test can look at them later. The helpers below build matching answers and paths and run the
// posted work that follows an answer.
class FakeLink : public browser::FileQueryLink {
  public:
    struct Sent {
        int type;
        std::string statement, remark;
        AnswerHandler onAnswer;
        bool removed = false;
    };
    struct Upload {
        std::string statement;
        std::map<std::string, std::string> cells;
        UploadFailed onFail;
    };

    int64_t createQuery(int type, const std::string& statement, const std::string& remark,
                        AnswerHandler onAnswer) override {
        // Numbers start at 1, so last() returns 0 until a query has been made.
        queries[++next] = {type, statement, remark, std::move(onAnswer)};
        return next;
    }
    void removeQuery(int64_t query) override { queries[query].removed = true; }
    // Returns whatever the test has put in commitResult, -1 unless changed.
    int64_t commit(int type) override {
        ++commits[type];
        return commitResult;
    }
    // Reports success each time; a test plays a failure by calling the stored onFail later. If a
    // cell name comes twice, the last value stays.
    bool upload(const std::string& statement, const std::vector<std::pair<std::string, std::string>>& cells,
                UploadFailed onFail) override {
        Upload u{statement, {}, std::move(onFail)};
        for (const auto& [k, v] : cells) u.cells[k] = v;
        uploads.push_back(std::move(u));
        return true;
    }

    // Statements of the queries not removed, in order of creation.
    std::vector<std::string> open(int type = kDownload) const {
        std::vector<std::string> out;
        for (const auto& [id, q] : queries)
            if (!q.removed && q.type == type) out.push_back(q.statement);
        return out;
    }
    int64_t last() const { return next; }
    // Does not look at the removed mark, so a late answer can be played as well. An unknown number
    // throws from at().
    void answer(int64_t id, const browser::FileAnswer& a) {
        auto handler = queries.at(id).onAnswer;
        handler(id, a);
    }

    std::map<int64_t, Sent> queries;
    std::map<int, int> commits;
    std::vector<Upload> uploads;
    int64_t commitResult = -1;
    int64_t next = 0;
};

// Rows of (name, content, digest of the content, date).
inline browser::FileAnswer FilesAnswer(const std::vector<std::pair<std::string, std::string>>& files) {
    // An empty list gives hasData false and no rows, but still four fields.
    browser::FileAnswer a;
    a.hasData = !files.empty();
    a.fields = 4;
    for (const auto& [name, content] : files)
        a.rows.push_back(
            {name, content, browser::ZEMD5Generator::generatorMD5(content), "2026-01-02 03:04:05"});
    return a;
}

inline browser::ZEFileDownOrUpLoadManager::Paths PathsIn(const std::filesystem::path& user) {
    browser::ZEFileDownOrUpLoadManager::Paths p;
    p.userFolder = user.string();
    p.libraryFolder = (user / "etc").string();
    p.pagesFolder = (user / "etc/pages").string();
    p.imagesFolder = (user / "etc/images").string();
    p.formulasFolder = (user / "formulas").string();
    p.serializeFolder = (user / "serialize").string();
    p.chartDrawerFolder = (user / "chartdrawer").string();
    p.archivePath = (user / "filesmd5.arch").string();
    // Written by hand to agree with appVersion below, with underscores for the dots.
    p.pageVersion = "ZFT_MAC_CONFIG_6_2_1";
    p.appVersion = "6.2.1";
    p.userInnerID = [] { return std::string("1001"); };
    return p;
}

// Posted work, and the images decoded off the main thread meanwhile, with their answers.
inline void RunPosted() {
    // The first pass lets posted work start its decoding, the middle call waits for that decoding,
    // and the second pass delivers the results. Without the last pass the users would not yet have
    // been told.
    platform::RunLoop::main().runUntilIdle();
    platform::finishImageDecoding();
    platform::RunLoop::main().runUntilIdle();
}
