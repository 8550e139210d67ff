// A settings file in INI form (sections in brackets, key=value lines), read into memory; every change
// rewrites the whole file. Results are 0 for success and -1 for failure. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace frame {

// One key of a section; the entries of a section are linked in the order read or added.
struct IniEntry {
    std::string key;
    std::string value;
    IniEntry* prev = nullptr;
    IniEntry* next = nullptr;
};

struct IniSectionInfo {
    int32_t count = 0;
    const IniEntry* first = nullptr;
};

class iiniparser {
public:
    virtual ~iiniparser() = default;
    virtual int32_t GetString(const char* section, const char* key, char* buffer, size_t size) = 0;
    virtual int32_t GetInt(const char* section, const char* key, int32_t* value) = 0;
    virtual int32_t GetSection(const char* section, IniSectionInfo* info) = 0;
    virtual int32_t SetString(const char* section, const char* key, const char* value) = 0;
    virtual int32_t SetInt(const char* section, const char* key, int32_t value) = 0;
    virtual int32_t Reserved() { return -1; }
    virtual void Release() = 0;
};

class ZEIniparser : public iiniparser {
public:
    ZEIniparser() = default;
    explicit ZEIniparser(const std::string& path);
    ZEIniparser(const ZEIniparser&) = delete;
    ZEIniparser& operator=(const ZEIniparser&) = delete;

    // -1 for no path; 0 when a file was read before (or tried); else reads it.
    int32_t Load(const char* path);

    int32_t GetString(const char* section, const char* key, char* buffer, size_t size) override;
    int32_t GetInt(const char* section, const char* key, int32_t* value) override;
    int32_t GetSection(const char* section, IniSectionInfo* info) override;
    int32_t SetString(const char* section, const char* key, const char* value) override;
    int32_t SetInt(const char* section, const char* key, int32_t value) override;
    void Release() override { delete this; }

    // Parses text as a file's contents (no path is kept); for tests and the fuzzer.
    void parseText(const std::string& text);
    // The text a write puts into the file.
    std::string fileText() const;

private:
    struct Section {
        std::list<IniEntry> entries;  // stable addresses for the links
        std::map<std::string, IniEntry*> keys;
    };
    int32_t readFile();
    void parseLine(const char* line, size_t length);
    IniEntry& append(Section& section, const std::string& key, const std::string& value);
    const IniEntry* find(const char* section, const char* key) const;
    int32_t writeFile() const;

    bool loaded_ = false;
    std::string path_;
    std::map<std::string, Section> sections_;
    Section* current_ = nullptr;
};

iiniparser* CreateIniParser(const char* path);
void ReleaseIniParser(iiniparser* parser);
int32_t IniGetInt(iiniparser* parser, const char* section, const char* key, int32_t* value);
int32_t IniSetInt(iiniparser* parser, const char* section, const char* key, int32_t value);
int32_t IniSetString(iiniparser* parser, const char* section, const char* key, const char* value);

}  // namespace frame
