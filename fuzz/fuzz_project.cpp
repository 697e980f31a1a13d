// libFuzzer target: the project loader must accept or refuse any bytes without crashing,
// and a project it accepts must save back to a file that loads to the same values.
#include "core/project/ProjectFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Project state;
    LogoSettings logo;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!loadProject(bytes, state, logo)) return 0;
    Project again;
    LogoSettings logoAgain;
    if (!loadProject(saveProject(state, logo), again, logoAgain) || !(again == state) || !(logoAgain == logo))
        std::abort();
    return 0;
}
