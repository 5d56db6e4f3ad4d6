// The two folders of an installation and how a file name of the installation data is found
// in them.
#pragma once

#include <filesystem>
#include <string>

namespace veltron {

struct Paths {
    std::filesystem::path programFolder; // setup.ini, state.ini, BMP
    std::filesystem::path workDir;       // everything else
    // A picture of the BMP folder beside the program.
    std::filesystem::path bmp(const std::string& name) const;
    // A file of the working folder, named as the installation data names it ("Temp\S0.bmp").
    std::filesystem::path work(const std::string& windowsName) const;
};

} // namespace veltron
