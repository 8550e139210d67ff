// Keeps the platform log of every test out of the source and build trees.
#include "NetTestUtil.h"

namespace {

class PlatformLogEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        m_dir = std::make_unique<nettest::TempDir>();
        auto& m = halvex::log4z::ILog4zManager::getInstance();
        m.setLoggerPath(0, m_dir->slash().c_str());
        m.setLoggerDisplay(0, false);
    }
    void TearDown() override {
        halvex::log4z::ILog4zManager::getInstance().stop();
        m_dir.reset();
    }

  private:
    std::unique_ptr<nettest::TempDir> m_dir;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new PlatformLogEnvironment);

}  // namespace
