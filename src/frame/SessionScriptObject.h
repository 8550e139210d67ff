// The logged-in session as page scripts see it ("csession"): its facts, read-only.
#pragma once

#include <memory>
#include <string>

#include "platform/object/Object.h"

namespace frame {

class SessionScriptObject : public platform::Object {
    HX_OBJECT(platform::Object)

    static std::shared_ptr<SessionScriptObject> shared();

    std::string strLoginName() const;
    std::string sessionID() const;
    std::string userInnerID() const;
    std::string style() const;
};

}  // namespace frame
