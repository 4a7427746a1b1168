// The key queue that read_key drains before the keyboard. Batch mode fills
// it at start-up with the keys a user would type.
#include "twn/core/services.h"

KeyQueue g_key_queue;

void queue_key(uint16_t key) {
    if (g_key_queue.count >= KEY_QUEUE_SIZE) return; // beyond the 512th: dropped
    g_key_queue.keys[g_key_queue.count++] = key;
}

void clear_key_queue() {
    g_key_queue.count = 0;
    g_key_queue.read_index = 0;
}

bool key_queue_waiting() {
    return g_key_queue.read_index < g_key_queue.count;
}

bool dequeue_key(uint16_t* key) {
    if (!key_queue_waiting()) {
        clear_key_queue();
        return false;
    }
    *key = g_key_queue.keys[g_key_queue.read_index++];
    if (g_key_queue.read_index >= g_key_queue.count) clear_key_queue();
    return true;
}
