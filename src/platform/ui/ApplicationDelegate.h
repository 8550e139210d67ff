#pragma once

namespace platform {

enum class TerminateReply { kTerminateCancel = 0, kTerminateNow = 1, kTerminateLater = 2 };

// Optional observer of the application; every method has a default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationDidResignActive() {}
    virtual void applicationDidChangeScreenParameters() {}
    // kTerminateLater: the delegate answers with Application::replyToApplicationShouldTerminate.
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::kTerminateNow; }
    virtual void applicationWillTerminate() {}
};

// Names of the application's notices (posted by the default notification centre).
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationDidResignActiveNotification = "ApplicationDidResignActive";
inline constexpr const char* kApplicationDidChangeScreenParametersNotification = "ApplicationDidChangeScreenParameters";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminate";

}  // namespace platform
