// libFuzzer target: the JSON import. Any text is taken or refused without a crash; a project it
// takes survives the round trip .zt4 -> JSON -> .zt4 byte for byte.
#include "core/project/ProjectFile.h"
#include "core/project/ProjectJson.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Project state;
    LogoSettings logo;
    UserMessage error;
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!projectFromJson(json, state, logo, &error)) {
        if (messageLine(QString(), error).isEmpty()) std::abort();  // a refusal names its reason
        return 0;
    }
    const QByteArray bytes = saveProject(state, logo);
    Project loaded;
    LogoSettings loadedLogo;
    if (!loadProject(bytes, loaded, loadedLogo)) std::abort();
    Project again;
    LogoSettings againLogo;
    if (!projectFromJson(projectToJson(loaded, loadedLogo), again, againLogo, &error)) std::abort();
    if (saveProject(again, againLogo) != bytes) std::abort();
    return 0;
}
