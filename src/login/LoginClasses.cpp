/*
 * Refers to ZELoginDataDownload's class object so its code gets linked in.
 */
#include "login/LoginClasses.h"

#include "login/ZELoginDataDownload.h"

namespace login {

void registerLoginClasses() {
    (void)ZELoginDataDownload::staticClass();
}

}  // namespace login
