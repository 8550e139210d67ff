// Where a mistake being logged was read: a page file and the line of the element. While a file is
// read, each mistake line names the place, and the same line at the same place is written once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/XMLElement.h"

namespace platform {

class ReadingPlace {
  public:
    // The reading of one file. A reading inside another (a page loaded by a page script) keeps its
    // own file and record.
    class Reading {
      public:
        explicit Reading(std::string file);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        struct State;

      private:
        State* state_;
        State* outer_;
    };

    // The element being read while the scope lasts (nested scopes: the innermost counts).
    class At {
      public:
        explicit At(const XMLElement& element);
        ~At();
        At(const At&) = delete;
        At& operator=(const At&) = delete;

      private:
        XMLElement outer_;
    };

    // While it lasts, nothing is said: for code that offers attributes to an object that takes only
    // the ones it knows (the rest are someone else's).
    class Quiet {
      public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

    // Whether a file is being read on this thread; whether that file is `file`.
    static bool active();
    static bool reads(std::string_view file);
    // The text the current reading's file was parsed from and the root of its document, for the
    // elements' line numbers (kept while the reading lasts).
    static void setDocument(std::string_view text, const XMLElement& root);
    // " (FILE line N)" for the element being read, " (FILE)" when its line is unknown, "" outside a
    // reading.
    static std::string where();
    // Logs the mistake with its place, once per reading; false when it was said before.
    static bool say(std::string_view className, const void* object, std::string_view method,
                    const std::string& message);
    // Mistakes written on this thread since it started (what a page check counts).
    static size_t saidCount();
};

}  // namespace platform
