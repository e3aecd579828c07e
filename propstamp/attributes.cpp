// The attribute columns: every column of the document's attribute record,
// row 0 of its first link's table, defined under the column's own name.
#include <ctype.h>
#include <string.h>
#include <wchar.h>

#include "propstamp.h"

/* Turn a column name into a variable suffix in place: blanks become
** underscores and letters upper case. toupper follows the C runtime's
** current locale, as the host set it. Only one-byte characters are touched:
** in a double-byte code page the second byte of a character can look like a
** lower-case letter. */
static void columnSuffix(char *name) {
    mbstate_t state;
    size_t len = strlen(name);
    size_t i = 0;
    memset(&state, 0, sizeof state);
    while (i < len) {
        size_t n = mbrlen(name + i, len - i, &state);
        if (n == 1) {
            name[i] = name[i] == ' ' ? '_' : (char)toupper((unsigned char)name[i]);
        } else if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
            memset(&state, 0, sizeof state);  /* no character here: step over the byte */
            n = 1;
        }
        i += n;
    }
}

/* Define column i of row 0. A column without a name is skipped; so is one
** whose name does not fit a variable name whole under both prefixes, since a
** cut name would be another column's variable. An empty value is a space. */
static void publishColumn(int column) {
    wchar_t wValue[PS_TEXT_SIZE];
    wchar_t wName[PS_TEXT_SIZE];
    char value[PS_TEXT_SIZE];
    char name[PS_TEXT_SIZE];
    const wchar_t *text = vxApi_GetLinkDataColumnValue(0, column);

    if (!text || !text[0]) text = L" ";
    copyWide(wValue, PS_COUNT(wValue), text);
    if (!copyWide(wName, PS_COUNT(wName), vxApi_GetLinkDataColumnStringProperty(VX_COLUMN_PROP_NAME, column)))
        return;
    toNarrow(value, sizeof value, wValue);
    if (!toNarrow(name, sizeof name, wName) || name[0] == '\0' || strlen(name) > PS_MAX_SUFFIX) return;
    columnSuffix(name);
    defineVariable(name, value, QNVAR_FIRST);
}

int publishAttributeVariables(VxId projectId, VxId documentId) {
    wchar_t wCondition[PS_CONDITION_SIZE];
    int tableId;
    int rows = 0;
    int column;

    if (vxApi_SelectLinks(projectId, documentId) <= 0) return 0;
    tableId = vxApi_GetLinkNumericProperty(VX_LINK_PROP_TABLE_ID, 0);
    if (swprintf(wCondition, PS_COUNT(wCondition), L"where o_projectno=%d and o_itemno=%d", (int)projectId,
                 (int)documentId) < 0)
        return 0;
    if (vxApi_SelectLinkDataByWhere(tableId, wCondition, &rows) <= 0 || rows <= 0) return 0;
    if (vxApi_GetLinkDataColumnCount() <= 0) return 0;
    /* The count is asked again after every column: the record's columns are
    ** the vault's, and it may report fewer by then. */
    column = 0;
    do {
        publishColumn(column);
        ++column;
    } while (column < vxApi_GetLinkDataColumnCount());
    return 0;
}
