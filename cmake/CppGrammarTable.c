/* The C/C++ grammar's parse table answered by index, written at build time by
 * GrammarTableGen.c and kept read-only in the program: its pages come from
 * the program file when first read, and processes share them. */
#include <stddef.h>
#include <stdint.h>

__asm__(".section .rodata.corvalt_cpp_table,\"a\"\n"
        ".balign 4096\n"
        ".globl corvalt_cpp_direct_table\n"
        "corvalt_cpp_direct_table:\n"
        ".incbin \"" CORVALT_CPP_TABLE_FILE "\"\n"
        ".globl corvalt_cpp_direct_table_end\n"
        "corvalt_cpp_direct_table_end:\n"
        ".previous\n");

extern const uint16_t corvalt_cpp_direct_table[];
extern const uint16_t corvalt_cpp_direct_table_end[];

const uint16_t* corvalt_cpp_prebuilt_table(size_t* bytes)
{
    *bytes =
        (size_t)((const char*)corvalt_cpp_direct_table_end - (const char*)corvalt_cpp_direct_table);
    return corvalt_cpp_direct_table;
}
