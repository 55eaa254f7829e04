// A registry hive of the test's own: a new temporary folder whose hive file VQ_REGISTRY names for
// this process while the object lives. The folder is removed and the setting restored afterwards.
#pragma once

#include <optional>
#include <string>

namespace vqtest {

class ScopedHive {
public:
    ScopedHive();
    ~ScopedHive();
    ScopedHive(const ScopedHive&) = delete;
    ScopedHive& operator=(const ScopedHive&) = delete;

    // The temporary folder (also a good place for other files of the test) and the hive file.
    const std::string& Folder() const { return folder_; }
    const std::string& HivePath() const { return hivePath_; }

private:
    std::string folder_;
    std::string hivePath_;
    std::optional<std::string> previous_;
};

}  // namespace vqtest
