// The one form add and remove-path store a path in, over real files,
// folders, links and bundles.
#include "NormalPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One path as typed and the form it must be stored in. In these cases kRealPath goes with a path
// that exists and is resolved, kBundle with a bundle's main executable replaced by the bundle, and
// kLexical with a path that cannot be resolved and is only tidied as text.
struct NormalCase {
    const char *name;
    std::string typed;     // "{root}" stands for the test folder, "{real}" for its real path
    std::string expected;
    PathForm form;
};

void PrintTo(const NormalCase &c, std::ostream *out) { *out << c.name; }

class NormalPathTest : public ::testing::TestWithParam<NormalCase> {
  protected:
    // Each test gets its own tree: a bundle in lib, a link to its executable in bin, a link to the
    // lib folder, and an empty work folder that relative paths start from.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/normal-path-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // A bundle whose Info.plist names "Main", with a helper beside it.
        fs::create_directories(root_ + "/lib/App.app/Contents/MacOS");
        std::ofstream(root_ + "/lib/App.app/Contents/Info.plist")
            << "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Main</string></dict></plist>";
        for (const char *name : {"Main", "Helper"}) {
            std::string program = root_ + "/lib/App.app/Contents/MacOS/" + name;
            std::ofstream(program) << "#!/bin/sh\n";
            // A stream creates files without execute permission, so it is set here. The stream
            // above is a temporary, closed by the end of its statement.
            chmod(program.c_str(), 0755);
        }
        fs::create_directories(root_ + "/bin");
        // A relative link target is resolved from the folder holding the link, so this one starts
        // at bin and leads to lib beside it.
        fs::create_symlink("../lib/App.app/Contents/MacOS/Main", root_ + "/bin/app");
        fs::create_symlink("lib", root_ + "/linked");
        fs::create_directories(root_ + "/work");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Replaces each "{root}", whose length is the 6 below, searching from the start again every
    // time. It ends only because root_ does not itself contain that text. Expected real paths are
    // built from root_ too, so they hold where /tmp is not a link.
    std::string Expand(std::string text) const {
        for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root_);
        return text;
    }

    std::string root_;
};

TEST_P(NormalPathTest, StoresOneForm) {
    const NormalCase &c = GetParam();
    // Relative cases depend on this: "../lib/App.app" typed in work means lib/App.app under the
    // root. The path is absolute, so it works even though the previous test's working folder has
    // been deleted.
    ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
    std::string normal, problem;
    PathForm form;
    // form has no initial value, so it may be read only after success, which ASSERT makes sure of.
    ASSERT_TRUE(MakeNormalItemPath(Expand(c.typed), &normal, &form, &problem)) << problem;
    EXPECT_EQ(normal, Expand(c.expected));
    EXPECT_EQ(form, c.form);
}

// Paths given together share what is known of their folders: every case
// resolved once first, so that each folder is known, then again.
TEST_P(NormalPathTest, StoresTheSameFormWhenItsFolderIsKnown) {
    const NormalCase &c = GetParam();
    ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
    RealFolders folders;
    std::string normal, problem;
    PathForm form;
    SeenFile file;
    // The same text twice, with one RealFolders kept across both passes: the first meets the
    // folder as new, the second can use what was kept, and the answer must not change.
    for (const std::string &typed : {Expand(c.typed), Expand(c.typed)}) {
        ASSERT_TRUE(MakeNormalItemPath(typed, &folders, &normal, &form, &file, &problem)) << problem;
        EXPECT_EQ(normal, Expand(c.expected));
        EXPECT_EQ(form, c.form);
    }
    // What was seen on the way is the file stored.
    struct stat st;
    // Not every path leads to a look at the file, a missing one for example, so the mode is
    // compared only where one was recorded.
    if (file.seen) {
        ASSERT_EQ(stat(normal.c_str(), &st), 0);
        // The mode must belong to the path stored, not the one typed. For bin/app the stored path
        // is the App.app folder, so the mode of the executable behind the link would be wrong
        // here.
        EXPECT_EQ(file.mode, st.st_mode);
    }
}

// Left unexpanded because the cases are built before any test has made its folder.
const std::string kApp = "{root}/lib/App.app";

// Tidying alone drops empty pieces, "." and a final slash: "gone//./X.app/" becomes "gone/X.app",
// and a relative path gets the working folder in front. The last case is lexical because
// Info.plist is a file, so nothing can exist below it. The names become part of the test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormalPathTest,
    ::testing::Values(
        NormalCase{"bundle_as_it_is", kApp, kApp, PathForm::kRealPath},
        NormalCase{"trailing_slash", kApp + "/", kApp, PathForm::kRealPath},
        NormalCase{"repeated_slashes_and_dots", "{root}//lib/./App.app//", kApp, PathForm::kRealPath},
        NormalCase{"dot_dot", "{root}/lib/../lib/App.app", kApp, PathForm::kRealPath},
        NormalCase{"through_a_linked_folder", "{root}/linked/App.app", kApp, PathForm::kRealPath},
        NormalCase{"relative", "../lib/App.app", kApp, PathForm::kRealPath},
        NormalCase{"the_bundles_executable", kApp + "/Contents/MacOS/Main", kApp, PathForm::kBundle},
        NormalCase{"a_link_to_the_executable", "{root}/bin/app", kApp, PathForm::kBundle},
        // Starting the helper does not start the bundle: it stays itself.
        NormalCase{"a_helper_beside_it", kApp + "/Contents/MacOS/Helper", kApp + "/Contents/MacOS/Helper",
                   PathForm::kRealPath},
        NormalCase{"missing", "{root}/gone//./X.app/", "{root}/gone/X.app", PathForm::kLexical},
        // Nothing to resolve against: ".." stays as typed.
        NormalCase{"missing_with_dot_dot", "{root}/gone/../X.app", "{root}/gone/../X.app", PathForm::kLexical},
        NormalCase{"missing_relative", "./sub//Bar.app/", "{root}/work/sub/Bar.app", PathForm::kLexical},
        NormalCase{"root", "//", "/", PathForm::kRealPath},
        NormalCase{"a_file_in_the_root", "/etc", "/etc", PathForm::kRealPath},
        NormalCase{"a_file_in_a_linked_folder", "{root}/linked/App.app/Contents/Info.plist",
                   kApp + "/Contents/Info.plist", PathForm::kRealPath},
        NormalCase{"a_link_as_the_last_piece", "{root}/linked", "{root}/lib", PathForm::kRealPath},
        NormalCase{"ending_in_dot_dot", "{root}/lib/App.app/..", "{root}/lib", PathForm::kRealPath},
        NormalCase{"missing_in_a_folder_that_exists", "{root}/lib/Gone.app", "{root}/lib/Gone.app",
                   PathForm::kLexical},
        NormalCase{"below_a_file", "{root}/lib/App.app/Contents/Info.plist/x",
                   "{root}/lib/App.app/Contents/Info.plist/x", PathForm::kLexical}),
    [](const ::testing::TestParamInfo<NormalCase> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Reading the folder takes a descriptor of its own, which is counted as well. Compare two results
// with each other rather than relying on one number.
size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Paths in more folders than are held open resolve the same, and every
// folder held is let go with the RealFolders.
TEST(RealFoldersTest, ManyFoldersResolveAndAreLetGo) {
    char pattern[] = "/tmp/real-folders-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    fs::create_directory(root + "/real");
    fs::create_symlink("real", root + "/linked");
    // Derived from the limit so that the folders outnumber it even if it changes, and some cannot
    // be held open.
    const int folders = RealFolders::kMaxOpen + 8;
    for (int i = 0; i < folders; i++) {
        fs::create_directory(root + "/real/" + std::to_string(i));
        std::ofstream(root + "/real/" + std::to_string(i) + "/item") << "#!/bin/sh\n";
    }
    // Taken before the RealFolders exists, as the baseline for both checks below.
    size_t before = OpenDescriptors();
    {
        // Lives in its own block so that it is destroyed before the last count.
        RealFolders known;
        // The first round meets every folder as new. The second returns to all of them, those held
        // open and those beyond the limit alike.
        for (int round = 0; round < 2; round++) {
            for (int i = 0; i < folders; i++) {
                std::string normal, problem;
                PathForm form;
                SeenFile file;
                ASSERT_TRUE(MakeNormalItemPath(root + "/linked/" + std::to_string(i) + "/item", &known, &normal,
                                               &form, &file, &problem));
                EXPECT_EQ(normal, root + "/real/" + std::to_string(i) + "/item");
                EXPECT_EQ(form, PathForm::kRealPath);
                // The look at the file must be reported for every item, whether or not its folder
                // is held.
                EXPECT_TRUE(file.seen && S_ISREG(file.mode));
            }
        }
        EXPECT_LE(OpenDescriptors(), before + RealFolders::kMaxOpen + 1);  // + the listing's own
    }
    // Exact equality: a single descriptor left open by any of the folders would show here.
    EXPECT_EQ(OpenDescriptors(), before);
    fs::remove_all(root);
}

}  // namespace
