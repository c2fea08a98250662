// Which build's program a test runs, as ctest's environment says: the Linux build natively, or the
// Windows build under Wine.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

inline std::string Setting(const char *name, const char *fallback = "")
{
    const char *value = getenv(name);
    return value != nullptr ? value : fallback;
}

inline bool UnderWine() { return Setting("PROGRAM_PLATFORM") == "wine"; }

// Sets the command that runs a build's program with the board library of the folder that the
// setting folderSetting names: under Wine the program's copy in that folder, since Windows loads
// the DLL beside the program; natively the build's program, with LD_LIBRARY_PATH on the folder.
inline void UseProgramWithLibraryIn(const char *folderSetting, const std::string &program,
                                    std::vector<std::string> *argv, std::vector<std::string> *environment)
{
    const std::string folder = Setting(folderSetting);
    if (UnderWine()) {
        *argv = {Setting("PROGRAM_WINE", "/usr/lib/wine/wine64"), folder + "/" + program + ".exe"};
    } else {
        *argv = {Setting("PROGRAM_BIN") + "/" + program};
        environment->push_back("LD_LIBRARY_PATH=" + folder);
    }
}
