// A fresh folder under the system's temporary directory for the test that is running, named
// after the process and the test, emptied when it is made. A parameterised test's name holds a
// '/', which would nest the folder one level down and leave its parent behind at the end, so
// every '/' becomes '_'.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace scratch_dir {

inline std::filesystem::path make(const std::string& prefix) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
}

}  // namespace scratch_dir
