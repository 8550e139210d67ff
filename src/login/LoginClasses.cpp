#include "login/LoginClasses.h"

#include "login/ZELoginDataDownload.h"

void registerLoginClasses() {
    (void)ZELoginDataDownload::staticClass();
}
