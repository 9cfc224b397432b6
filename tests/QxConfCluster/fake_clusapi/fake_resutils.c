/* A stand-in for "resutils.dll": the search of a text property in the
 * property lists of fake_clusapi.c. Built without the function as well,
 * for the library that lacks it. */
#include <QxWin/ClusApi.h>

#include <stdlib.h>
#include <string.h>

enum { kNotFound = 2, kInvalidData = 13 };

int FakeResUtils_Present(void) { return 1; }

#ifndef FAKE_RESUTILS_WITHOUT_FIND

static int ReadWord(const unsigned char* list, size_t size, size_t* at, uint32_t* word) {
    if (*at + sizeof *word > size) return 0;
    memcpy(word, list + *at, sizeof *word);
    *at += sizeof *word;
    return 1;
}

/* One syntax-length-text entry; text points into the list. */
static int ReadText(const unsigned char* list, size_t size, size_t* at, const char16_t** text, uint32_t* bytes) {
    uint32_t syntax = 0;
    if (!ReadWord(list, size, at, &syntax) || !ReadWord(list, size, at, bytes)) return 0;
    size_t padded = ((size_t)*bytes + 3) & ~(size_t)3;
    if (*bytes < 2 || *at + padded > size) return 0;
    *text = (const char16_t*)(list + *at);
    if ((*text)[*bytes / 2 - 1] != 0) return 0;
    *at += padded;
    return 1;
}

static int SameText(const char16_t* a, const QxWinChar* b) {
    size_t i = 0;
    for (; a[i] && b[i]; ++i) {
        if (a[i] != (char16_t)b[i]) return 0;
    }
    return a[i] == 0 && b[i] == 0;
}

uint32_t ResUtilFindSzProperty(const void* propertyList, uint32_t listBytes, const QxWinChar* propertyName,
                               QxWinChar** value) {
    const unsigned char* list = propertyList;
    size_t at = 0;
    uint32_t count = 0;
    if (!list || !propertyName || !ReadWord(list, listBytes, &at, &count)) return kInvalidData;
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t* name = NULL;
        const char16_t* text = NULL;
        uint32_t nameBytes = 0, textBytes = 0, end = 0;
        if (!ReadText(list, listBytes, &at, &name, &nameBytes) || !ReadText(list, listBytes, &at, &text, &textBytes) ||
            !ReadWord(list, listBytes, &at, &end)) {
            return kInvalidData;
        }
        if (!SameText(name, propertyName)) continue;
        if (value) {
            /* The caller frees it with LocalFree, which is the C heap here. */
            *value = calloc(textBytes / 2, sizeof(QxWinChar));
            if (!*value) return 8;
            memcpy(*value, text, textBytes);
        }
        return 0;
    }
    return kNotFound;
}

static const PFN_ResUtilFindSzProperty kCheck = ResUtilFindSzProperty;
const void* FakeResUtils_Check = &kCheck;

#endif
