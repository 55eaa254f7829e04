/*
 * Redirects VQ_REGISTRY through the process-wide environment, so objects whose lifetimes overlap
 * must end in reverse order for the first value to come back.
 */
#include "scoped_hive.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vqtest {

ScopedHive::ScopedHive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vqhive-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder for the hive");
    folder_ = pattern;
    hivePath_ = folder_ + "/registry.hive";
    // Copied before setenv, which may invalidate the pointer; an unset variable leaves previous_
    // empty.
    if (const char* old = std::getenv("VQ_REGISTRY")) previous_ = old;
    setenv("VQ_REGISTRY", hivePath_.c_str(), 1);
}

ScopedHive::~ScopedHive() {
    if (previous_) {
        setenv("VQ_REGISTRY", previous_->c_str(), 1);
    } else {
        unsetenv("VQ_REGISTRY");
    }
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace vqtest
