// Standard paths and queued signals want an application object.
#include <gtest/gtest.h>

#include <QCoreApplication>

// A copy of the program opening the cache, as the concurrency test starts it.
int RunCacheCopy(const QString& folder, const QString& go, const QString& name);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("HB_TEST_CACHE_COPY")) {
    return RunCacheCopy(qEnvironmentVariable("HB_TEST_CACHE_COPY"),
                        qEnvironmentVariable("HB_TEST_CACHE_GO"), app.arguments().value(1));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
