// The run-time binding: found by file name alone through the executable's rpath ($ORIGIN).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hbtest/ArchiveFixture.h"
#include "archive/svt.h"

namespace {

int g_calls = 0;
void SVT_CALL Count(int32_t, int32_t, const char*) { ++g_calls; }

TEST(Binding, LoadsByNameAndCallsBothExports) {
  svt::Binding b = svt::Load(svt::kLibraryFileName);
  ASSERT_NE(b.handle, nullptr);
  ASSERT_NE(b.createArchive, nullptr);
  ASSERT_NE(b.callbackProgress, nullptr);

  fx::TempDir d;
  fx::WriteFile(d / "ac/aircraft.cfg", "[General]\natc_type=A\n[fltsim.0]\nsim=B\n");
  const char* name = nullptr;
  EXPECT_EQ(b.createArchive((d / "ac/aircraft.cfg").c_str(), &name, 0, -1, 1), SVT_OK);
  EXPECT_STREQ(name, "A_B.svt");
  EXPECT_EQ(b.callbackProgress(&Count), 1);
  const std::string target = d / "";
  const char* t = target.c_str();
  EXPECT_EQ(b.createArchive((d / "ac/aircraft.cfg").c_str(), &t, 0, -1, 0), SVT_OK);
  EXPECT_EQ(g_calls, 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(d.path() / "A_B.svt"));
  // The helpers linked into the library stay inside it; only the two exports are visible.
  EXPECT_EQ(dlsym(b.handle, "_ZN2hb5files6IsFileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
  EXPECT_EQ(dlsym(b.handle, "_ZN2hb3svt16BuildArchiveNameESt17basic_string_viewIcSt11char_traitsIcEES4_PKNSt7__cxx1112basic_stringIcS3_SaIcEEE"), nullptr);
  svt::Release(b);
  EXPECT_EQ(b.handle, nullptr);
  EXPECT_EQ(b.createArchive, nullptr);
}

TEST(Binding, MissingLibraryOrExportsLeaveBothAddressesEmpty) {
  for (const char* name : {"libsvt32-not-there.so", "libz.so.1"}) {
    svt::Binding b = svt::Load(name);
    EXPECT_EQ(b.createArchive, nullptr) << name;
    EXPECT_EQ(b.callbackProgress, nullptr) << name;
    svt::Release(b);
  }
}

TEST(Binding, ProcessWideBindingSetOnceAndReleased) {
  svt::Initialize();
  const void* handle = svt::Library().handle;
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(svt::Library().createArchive, nullptr);
  svt::Initialize();
  EXPECT_EQ(svt::Library().handle, handle);
  svt::Finalize();
  EXPECT_EQ(svt::Library().handle, nullptr);
  EXPECT_EQ(svt::Library().callbackProgress, nullptr);
}

}  // namespace
