/* The HTML scanner's state restore, with its cost charged to the running
 * parse. The scanner keeps one entry per open tag; before every token it
 * rebuilds all of them (up to 65,535), so a page of thousands of tags that
 * never close costs the square of its length unless that work counts. The
 * scanner's own restore is compiled under another name (see TreeSitter.cmake)
 * and called unchanged. */
#include <stdint.h>
#include <string.h>

void corvalt_html_scanner_deserialize(void* payload, const char* buffer, unsigned length);
void corvalt_ts_charge_scanner_work(unsigned units);

/* Open tags rebuilt per unit of parse work: about the time of one parser
 * operation. */
enum { kTagsPerUnit = 8 };

void tree_sitter_html_external_scanner_deserialize(void* payload, const char* buffer,
                                                   unsigned length)
{
    /* The state starts with the count of tags written, then the count held. */
    if (length >= 2 * sizeof(uint16_t)) {
        uint16_t held = 0;
        memcpy(&held, buffer + sizeof(uint16_t), sizeof(held));
        corvalt_ts_charge_scanner_work(held / kTagsPerUnit);
    }
    corvalt_html_scanner_deserialize(payload, buffer, length);
}
