// Fuzzes the key-script parser: any text parses into items without
// failing, every key item has a key, and parsing is repeatable.
#include "platform/headless/script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items, again;
    pc_script_parse(script, &items);
    pc_script_parse(script, &again);
    if (items.size() != again.size()) std::abort();
    // No item comes from nothing: each token yields at least one byte.
    if (items.size() > size) std::abort();
    for (size_t i = 0; i < items.size(); ++i) {
        const ScriptItem& it = items[i];
        if (int(it.kind) != int(again[i].kind)) std::abort();
        bool is_key = it.kind == ScriptItemKind::KEY || it.kind == ScriptItemKind::KEY_AHEAD;
        if (is_key && it.key.scan == 0 && it.key.ch == 0) std::abort();
        if (it.kind == ScriptItemKind::UNKNOWN && it.text.empty()) std::abort();
    }
    return 0;
}
