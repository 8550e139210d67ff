// The terminal's login with a password it may save for auto-login: a password on the command line is
// used once and never saved, one read from a descriptor is. The pipe's read end is left open for the
// children spawned while this lives (they inherit it) and closed with it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

class PasswordPipe {
  public:
    explicit PasswordPipe(const std::string& password) {
        int fds[2] = {-1, -1};
        if (::pipe(fds) != 0) return;
        const std::string line = password + "\n";
        const bool written = ::write(fds[1], line.data(), line.size()) == ssize_t(line.size());
        ::close(fds[1]);
        if (written) read_ = fds[0];
        else ::close(fds[0]);
    }
    ~PasswordPipe() {
        if (read_ >= 0) ::close(read_);
    }
    PasswordPipe(const PasswordPipe&) = delete;
    PasswordPipe& operator=(const PasswordPipe&) = delete;

    // "--login ACCOUNT --password-fd N".
    std::vector<std::string> loginArguments(const std::string& account) const {
        return {"--login", account, "--password-fd", std::to_string(read_)};
    }

  private:
    int read_ = -1;
};

}  // namespace testsupport
