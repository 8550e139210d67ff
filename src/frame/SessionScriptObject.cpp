/*
 * Shows scripts four facts of the login session, forwarding each call to the process-wide session
 * and keeping no copy, so an answer is as current as the session itself.
 */
#include "frame/SessionScriptObject.h"

#include "login/ZESession.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

// The quoted names are what scripts use, so they must stay even if a C++ method is renamed.
HX_CLASS_NAMED(SessionScriptObject, "ZESessionScript") {
    c.declare({
        method("strLoginName", &SessionScriptObject::strLoginName),
        method("sessionID", &SessionScriptObject::sessionID),
        method("userInnerID", &SessionScriptObject::userInnerID),
        method("style", &SessionScriptObject::style),
    });
}

// Made on the first call; later calls share that one object.
std::shared_ptr<SessionScriptObject> SessionScriptObject::shared() {
    static std::shared_ptr<SessionScriptObject> object = std::make_shared<SessionScriptObject>();
    return object;
}

std::string SessionScriptObject::strLoginName() const {
    return login::ZESession::defaultSession().strLoginName();
}
std::string SessionScriptObject::sessionID() const {
    return login::ZESession::defaultSession().sessionID();
}
std::string SessionScriptObject::userInnerID() const {
    return login::ZESession::defaultSession().userInnerID();
}
std::string SessionScriptObject::style() const {
    return login::ZESession::defaultSession().style();
}

}  // namespace frame
