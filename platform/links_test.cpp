#include "platform/links.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/test_shell.h"

namespace {

TEST(RealFile, FollowsLinksToWhereTheFileIsOrWillBe) {
    // Recipe: a/file, and links of each kind beside it.
    scratch_dir dir;
    ASSERT_EQ(shell("mkdir '" + dir / "a" + "' && echo x > '" + dir / "a/file" + "'"), "");
    ASSERT_EQ(symlink("a/file", (dir / "rel").c_str()), 0);            // relative to its folder
    ASSERT_EQ(symlink((dir / "a/file").c_str(), (dir / "abs").c_str()), 0);
    ASSERT_EQ(symlink("rel", (dir / "chain").c_str()), 0);             // a link to a link
    ASSERT_EQ(symlink("new", (dir / "a/dangling").c_str()), 0);        // no file yet
    ASSERT_EQ(symlink("loop2", (dir / "loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (dir / "loop2").c_str()), 0);
    const struct {
        std::string name, want;
    } cases[] = {
        {dir / "a/file", dir / "a/file"},     {dir / "rel", dir / "a/file"},
        {dir / "abs", dir / "a/file"},        {dir / "chain", dir / "a/file"},
        {dir / "a/dangling", dir / "a/new"},  {dir / "missing", dir / "missing"},
        {dir / "loop1", dir / "loop1"},       {"plain.dir", "plain.dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_file(c.name.c_str()), c.want) << c.name;
}

} // namespace
