// Reading outside input with a limit, and the data folder's own files: private whatever the
// umask, and never written through a planted link.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets the process umask for the life of the object.
class Umask {
  public:
    // ::umask returns the mask it replaces, so setting the new one and remembering the old take
    // one call. The destructor puts the old mask back, so an opened mask does not leak into tests
    // run later in the same process.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

  private:
    mode_t m_old;
};

// Permission bits only: the 0777 mask drops the file type. lstat looks at the name itself, so a
// link would give its own mode and not that of its target. If lstat fails the test is marked
// failed and the zeroed struct gives 0.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

std::string contentsOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Files : public testing::Test {
  protected:
    void SetUp() override { root = scratch_dir::make("citydrive-files"); }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

struct ReadCase {
    const char* name;
    std::string path;   // "{pipe}", "{folder}", "{at-limit}", "{over-limit}" stand for what the test makes
    const char* error;  // empty: read whole
};

class ReadRegularFile : public Files, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRegularFile, ReadsAFileWithinTheLimitAndRefusesAnythingElse) {
    constexpr std::size_t kLimit = 4096;
    std::string path = GetParam().path;
    // Nobody opens the other end of this pipe, so a plain blocking open for reading would wait for
    // ever: a reader that tried it would hang the test.
    if (path == "{pipe}") {
        path = (root / "pipe").string();
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (path == "{folder}") {
        path = root.string();
    } else if (path == "{at-limit}" || path == "{over-limit}") {
        // The size is worked out before path is overwritten with the real file name, since the
        // placeholder decides between 4096 and 4097 bytes.
        const std::size_t size = path == "{at-limit}" ? kLimit : kLimit + 1;
        path = (root / "file").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }
    const engine::files::ReadResult r = engine::files::readRegularFile(path, kLimit);
    if (std::string(GetParam().error).empty()) {
        ASSERT_TRUE(r.text) << r.error;
        EXPECT_EQ(r.text->size(), kLimit);
    } else {
        EXPECT_FALSE(r.text);
        EXPECT_EQ(r.error, GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegularFile,
    testing::Values(ReadCase{"at_the_limit", "{at-limit}", ""},
                    ReadCase{"one_byte_over", "{over-limit}", "it is larger than 4 KB"},
                    ReadCase{"endless_device", "/dev/zero", "it is a device, not a regular file"},
                    ReadCase{"pipe_nobody_writes_to", "{pipe}", "it is a pipe, not a regular file"},
                    ReadCase{"folder", "{folder}", "it is a folder"},
                    ReadCase{"missing", "/nonexistent/file", "No such file or directory"}),
    [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST_F(Files, AnAppendedFileIsPrivateWhateverTheUmaskAndAWideOneIsMadePrivate) {
    // With a mask of 0 the system takes no permission bits away, so the 0600 below has to come
    // from the mode the code sets.
    const Umask open(0);
    std::string why;
    engine::files::AppendFile fresh;
    ASSERT_TRUE(fresh.open(root / "new.log", why)) << why;
    EXPECT_TRUE(fresh.append("one\n"));
    EXPECT_EQ(modeOf(root / "new.log"), 0600u);

    std::ofstream(root / "wide.log") << "kept\n";
    ::chmod((root / "wide.log").c_str(), 0666);
    engine::files::AppendFile wide;
    ASSERT_TRUE(wide.open(root / "wide.log", why)) << why;
    EXPECT_TRUE(wide.append("more\n"));
    EXPECT_EQ(modeOf(root / "wide.log"), 0600u);
    // The old line is still in front: tightening the mode neither empties nor replaces the file.
    EXPECT_EQ(contentsOf(root / "wide.log"), "kept\nmore\n");
}

TEST_F(Files, APlantedLinkIsNeitherFollowedNorOverwritten) {
    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << "someone else's\n";
    fs::create_symlink(outside, root / "citydrive.log");
    // This link dangles. Opening it for creation and following it would make "nowhere", which is
    // what the check on that name below would catch.
    fs::create_symlink(root / "nowhere", root / "mark");

    std::string why;
    engine::files::AppendFile log;
    EXPECT_FALSE(log.open(root / "citydrive.log", why));
    EXPECT_EQ(why, "it is a symbolic link");
    // After a refused open the object has no file to write to, and append says so by returning
    // false.
    EXPECT_FALSE(log.append("planted\n"));

    // The mark: a link standing at its name is left alone, and nothing is made where it points.
    EXPECT_EQ(engine::files::createPrivateFile(root / "mark", "mark\n", why),
              engine::files::Created::AlreadyThere);
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_EQ(contentsOf(outside), "someone else's\n");
}

TEST_F(Files, APrivateFileIsMadeOnceWithItsContents) {
    const Umask open(0);
    std::string why;
    EXPECT_EQ(engine::files::createPrivateFile(root / "mark", "first\n", why), engine::files::Created::Made);
    EXPECT_EQ(modeOf(root / "mark"), 0600u);
    // Same name, other contents: the answer tells the caller that it was not the one who made the
    // file, and the first contents stay.
    EXPECT_EQ(engine::files::createPrivateFile(root / "mark", "second\n", why),
              engine::files::Created::AlreadyThere);
    EXPECT_EQ(contentsOf(root / "mark"), "first\n");
    // The parent folder is not made on the way, so a missing folder is a failure with the system's
    // own words in why.
    EXPECT_EQ(engine::files::createPrivateFile(root / "no-folder" / "mark", "x", why),
              engine::files::Created::Failed);
    EXPECT_EQ(why, "No such file or directory");
}

}  // namespace
