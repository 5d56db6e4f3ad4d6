/*
 * Turns names into paths through files::resolve: bitmaps under the program folder's BMP subfolder,
 * work files under the working directory.
 */
#include "core/paths.h"

#include "platform/files.h"

namespace veltron {

std::filesystem::path Paths::bmp(const std::string& name) const {
    return files::resolve(programFolder, "BMP\\" + name);
}

std::filesystem::path Paths::work(const std::string& windowsName) const {
    return files::resolve(workDir, windowsName);
}

} // namespace veltron
