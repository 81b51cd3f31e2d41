/* Writes the C/C++ grammar's parse table with every state answered by index
 * (corvalt_ts_language_with_direct_table) to the file named by its argument,
 * at build time, so that the engine maps it with its own code instead of
 * building and zeroing megabytes in every process. */
#include <tree_sitter/api.h>

#include <stdint.h>
#include <stdio.h>

const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* corvalt_ts_language_with_direct_table(const TSLanguage* language);
const uint16_t* corvalt_ts_language_table(const TSLanguage* language, size_t* bytes);

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const TSLanguage* direct = corvalt_ts_language_with_direct_table(tree_sitter_cpp());
    size_t bytes = 0;
    const uint16_t* table = corvalt_ts_language_table(direct, &bytes);
    FILE* out = fopen(argv[1], "wb");
    if (!out || !table)
        return 1;
    const int written = fwrite(table, 1, bytes, out) == bytes;
    return fclose(out) == 0 && written ? 0 : 1;
}
