// libFuzzer target: the agent's configuration file. Any text is parsed without a crash; a text
// refused names at least one fault, and a text taken names its broker, site and signs.
#include "agent/AgentConfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    AgentConfig config;
    QList<ConfigFault> faults;
    const bool ok = parseAgentConfig(text, config, faults);
    if (ok != faults.isEmpty()) std::abort();
    if (ok && (config.broker.host.isEmpty() || config.site.isEmpty() || config.signs.isEmpty())) std::abort();
    return 0;
}
