// The receiver of the platform client's events: the query engines' network processor. Every method is
// called on a platform thread; the receiver copies what it needs and continues on its main thread.
#pragma once

namespace connection {

class CZHFCNetWorkDelegate {
  public:
    virtual ~CZHFCNetWorkDelegate() = default;

    // An answer or push block that starts with its ZSDB_DataHead; valid during the call only.
    virtual void onReceiveData(const char* data, int length) = 0;
    // The server's answer to the upload with this identifier.
    virtual void onUplodRespond(int uploadId, int errorCode) = 0;
    // The link is up; code is always 1.
    virtual void onConnect(int code, const char* text) = 0;
    // A connect attempt failed. Kept apart from onConnect so that no failure code reads as success.
    virtual void onConnectFailed(int code, const char* text) = 0;
    virtual void onDisconnect(int code, const char* text) = 0;
    // The virtual connection a channel waited for exists: commit the channel again.
    virtual void onVConEvent(int channel) = 0;
    // The virtual connection a channel waited for could not be made.
    virtual void onVConFailEvent(int channel, int errorCode) = 0;
    // The virtual connection the channel used is gone.
    virtual void onVConDisConnect(int channel) = 0;
    // A virtual connection to the resource (lower case) was made, after its waiting channels were told:
    // the server starts it without the query groups of an earlier connection to that resource.
    virtual void onVConnMade(bool write, const char* resName) = 0;
};

}  // namespace connection
