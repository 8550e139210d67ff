// Helpers for local-cache tests: a unique cache folder per test with a fresh cache manager (a "new
// client process" is a fresh manager against the same folder), a quote table without variable-length
// fields, and a scripted data server that reads a group's operation stream and answers from tables.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "CacheQuoteTable.h"
#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/LocalCacheManager.h"
#include "zsql/codec.h"
#include "zsql/dictionary.h"

class CacheFolder {
  public:
    CacheFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx_cache_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : "";
        NewProcess();
    }
    ~CacheFolder() {
        tables::LocalCacheManager::DestroyInstance();
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // What a restart of the terminal does: the manager starts empty and reads the folder's index.
    void NewProcess() const {
        tables::LocalCacheManager::DestroyInstance();
        tables::LocalCacheManager::getInstance()->SetCacheFileDir(path_);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Reads a group's operation stream the way a data server does and answers every statement it was
// given from the table the test names for its text.
class ScriptedPeer {
  public:
    struct Slot {
        std::string text;
        uint16_t req_id = 0;
        bool running = false;
        bool pending = false;  // set or started since the last answer
        tables::CachePack pack;
        tables::AnswerBuilder builder;
        std::string answered;  // how the last answer was built: "full" or "cache"
    };
    // The table and cache head for a statement text; nullptr: no answer.
    std::function<const tables::AnswerTable*(const std::string& text, int8_t* cache_type,
                                             int64_t* cache_version)>
        tables;

    ScriptedPeer() : dict_(zsql::sqldict_decoder_new()) {}
    ~ScriptedPeer() { zsql::sqldict_decoder_free(dict_); }
    ScriptedPeer(const ScriptedPeer&) = delete;

    // Applies one operation stream; false when it is malformed.
    bool Read(const uint8_t* p, int32_t length) {
        const uint8_t* end = p + length;
        while (p < end) {
            const uint8_t code = *p++;
            if (code == 7) {
                if (p >= end) return false;
                p += 1 + *p;
                // A new or reset group: the peer forgets its dictionary and slots.
                zsql::sqldict_decoder_free(dict_);
                dict_ = zsql::sqldict_decoder_new();
                slots_.clear();
                continue;
            }
            if (code == 5) {
                int32_t n = 0;
                const int k = zsql::DecodeIntVar(p, end, &n);
                if (!k || zsql::sqldict_decoder_apply(dict_, p + k, n) != n) return false;
                zsql::sqldict_decoder_commit(dict_);
                p += k + n;
                continue;
            }
            if (p >= end) return false;
            Slot& s = slots_[*p++];
            int32_t id = 0;
            int k = 0;
            switch (code) {
                case 1:
                case 6:
                    if (!(k = zsql::DecodeIntVar(p, end, &id))) return false;
                    p += k;
                    if (code == 1) {
                        char* text = zsql::sqldict_decoder_query_text(dict_, id, nullptr);
                        s.text = text ? text : "";
                        free(text);
                        s.running = s.pending = true;
                        s.pack = tables::CachePack{};
                        s.builder.Reset();
                    }
                    break;
                case 2:
                    s = Slot{};
                    break;
                case 3:
                    s.running = false;
                    break;
                case 4:
                    s.running = s.pending = true;
                    break;
                case 8:
                    if ((k = tables::DecodeCachePack(p, static_cast<size_t>(end - p), &s.pack)) < 0)
                        return false;
                    p += k;
                    ++packs;
                    break;
                case 9:
                    if (!(k = zsql::DecodeUInt16Var(p, end, &s.req_id))) return false;
                    p += k;
                    break;
                default:
                    return false;
            }
        }
        return true;
    }
    bool Read(tables::CSqlEngineClientGroup* group, int32_t* cached = nullptr, int32_t* count = nullptr) {
        int32_t n = 0;
        const uint8_t* bytes = group->CommitEx(&n, cached, count);
        sent_bytes += n;
        return Read(bytes, n);
    }
    // One group answer for every running slot with something new.
    tables::AnswerBytes Answer() {
        tables::AnswerBytes out;
        tables::AppendGroupAnswerHead(&out, 10);
        for (auto& [slot, s] : slots_) {
            if (!s.running || !s.pending || !tables) continue;
            int8_t type = 0;
            int64_t version = 0;
            const tables::AnswerTable* t = tables(s.text, &type, &version);
            if (!t) continue;
            std::optional<tables::AnswerBytes> record;
            if (type == tables::kRowTableVersionDayHis)
                record = s.builder.DayCacheAnswer(s.req_id, *t, version, s.pack);
            else if (type == tables::kRowTableVersionDyn || type == tables::kRowTableVersionAllHis)
                record = s.builder.OneVersionCacheAnswer(s.req_id, *t, type, version, s.pack);
            s.answered = record ? "cache" : "full";
            if (!record)
                record = type ? tables::WithCacheHead(s.builder.Full(s.req_id, *t), type, version)
                              : s.builder.Full(s.req_id, *t);
            tables::AppendGroupRecord(&out, slot, *record);
            s.pending = false;
        }
        return out;
    }
    // Commit, answer, receive.
    void RoundTrip(tables::CSqlEngineClientGroup* group) {
        ASSERT_TRUE(Read(group));
        tables::AnswerBytes answer = Answer();
        received_bytes += answer.size();
        group->ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
    }
    std::map<uint8_t, Slot>& slots() { return slots_; }

    int packs = 0;
    size_t sent_bytes = 0;
    size_t received_bytes = 0;

  private:
    zsql::sqldict_decoder* dict_;
    std::map<uint8_t, Slot> slots_;
};
