// Linked into a test program whose tests need the terminal's services but no data server: the program
// starts through the start-up routine once, off-screen, with a data folder of its own. Tests replace
// single services with the start-up's stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "tests/kit/TestStartUp.h"

namespace {

class StartUpEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::mt19937_64 rng{std::random_device{}()};
        folder_ = std::filesystem::temp_directory_path() / ("hx-start-" + std::to_string(rng()));
        startUp_ = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder_ / "data"));
    }
    void TearDown() override {
        startUp_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

  private:
    std::filesystem::path folder_;
    std::unique_ptr<frame::StartUp> startUp_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new StartUpEnvironment);

}  // namespace
