/*
 * Fuzzes the PSMF header parser as Open drives it. Each stage gets a buffer of exactly
 * the bytes Open would have peeked, so that AddressSanitizer reports any read beyond.
 */
#include "psmf.h"

#include <stdlib.h>
#include <string.h>

const char vlc_module_name[] = "psmf";

static uint8_t* Exactly(const uint8_t* data, size_t size) {
    uint8_t* copy = malloc(size ? size : 1);
    if (copy == NULL) abort();
    memcpy(copy, data, size);
    return copy;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    psmf_header_t header;
    if (size < PSMF_FIXED_HEADER_SIZE) return 0;
    uint8_t* fixed = Exactly(data, PSMF_FIXED_HEADER_SIZE);
    int checked = psmf_CheckHeader(fixed, PSMF_FIXED_HEADER_SIZE, &header);
    free(fixed);
    if (checked != VLC_SUCCESS) return 0;

    size_t table_end = PSMF_FIXED_HEADER_SIZE + PSMF_STREAM_ENTRY_SIZE * (size_t)header.stream_count;
    if (size < table_end) return 0;
    uint8_t* table = Exactly(data, table_end);
    size_t required = psmf_RequiredHeaderLength(table, &header);
    free(table);
    if (required < table_end || required > header.ps_offset)
        abort(); /* the required length never shrinks below the table nor passes N */
    if (size < required) return 0;

    uint8_t* area = Exactly(data, required);
    psmf_ep_entry_t* entries;
    uint64_t count;
    input_title_t* title;
    if (psmf_ParseEntryPointMap(NULL, area, required, &header, &entries, &count) == VLC_SUCCESS) {
        for (uint64_t i = 1; i < count; i++)
            if (entries[i].pts < entries[i - 1].pts || entries[i].sector < entries[i - 1].sector ||
                (uint64_t)entries[i].sector * PSMF_SECTOR_SIZE >= header.ps_size)
                abort();
        free(entries);
    }
    if (psmf_ParseMarks(NULL, area, required, &header, &title) == VLC_SUCCESS && title != NULL) {
        for (int i = 0; i < title->i_seekpoint; i++) {
            const char* name = title->seekpoint[i]->psz_name;
            if (name != NULL && strlen(name) > PSMF_MARK_NAME_MAX) abort();
        }
        vlc_input_title_Delete(title);
    }
    free(area);
    return 0;
}
