/*
 * Reads the model file into fixed-size arrays and answers the questions the library calls put to
 * it: scripted failures, UTF-16 conversion and name comparison. FakeModelLoad cuts each line with
 * Split and copies the fields, so the model keeps no pointer into the line buffer. Records with
 * too few fields, or beyond the array limits, are dropped without a message.
 */
#include "fake_model.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void CopyField(char* to, const char* from) {
    /* Longer texts are cut to 127 bytes; strncpy then writes no NUL, hence the next line. */
    strncpy(to, from ? from : "", FAKE_MAX_TEXT - 1);
    to[FAKE_MAX_TEXT - 1] = 0;
}

/* Splits line at "|" in place; answers the number of fields. Fields past
 * the last one are empty texts, so no slot is ever left unset. */
static int Split(char* line, char** fields, int max) {
    static char empty[] = "";
    for (int i = 0; i < max; ++i) fields[i] = empty;
    int count = 0;
    char* p = line;
    while (count < max) {
        fields[count++] = p;
        char* bar = strchr(p, '|');
        if (!bar) break;
        *bar = 0;
        p = bar + 1;
    }
    return count;
}

/* Text that is no number gives 0; a negative state such as "-1" is kept. */
static int32_t State(const char* text) { return (int32_t)strtol(text, NULL, 10); }

static void AddResource(FakeModel* model, char** f, int n) {
    if (model->resourceCount >= FAKE_MAX_ITEMS || n < 4) return;
    FakeResource* r = &model->resources[model->resourceCount++];
    memset(r, 0, sizeof *r);
    CopyField(r->group, f[1]);
    CopyField(r->name, f[2]);
    CopyField(r->type, f[3]);
    /* An empty owner field means no owners, not one owner with an empty name. */
    if (n > 4 && f[4][0]) {
        char* owner = f[4];
        while (owner && r->ownerCount < FAKE_MAX_ITEMS) {
            char* comma = strchr(owner, ',');
            if (comma) *comma = 0;
            CopyField(r->owners[r->ownerCount++], owner);
            owner = comma ? comma + 1 : NULL;
        }
    }
    if (n > 5) CopyField(r->address, f[5]);
}

void FakeModelLoad(FakeModel* model) {
    memset(model, 0, sizeof *model);
    /* Down until the file is open, so the early return leaves code 1722. An existing but empty
       file is a cluster that is up. */
    model->down = 1;
    model->downCode = 1722;
    const char* path = getenv("QX_FAKE_CLUSAPI_MODEL");
    FILE* file = path ? fopen(path, "r") : NULL;
    if (!file) return;
    model->down = 0;
    char line[1024];
    while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == '#' || line[0] == 0) continue;
        char* f[8];
        int n = Split(line, f, 8);
        if (!strcmp(f[0], "cluster") && n > 1) {
            CopyField(model->name, f[1]);
        } else if (!strcmp(f[0], "node") && n > 3 && model->nodeCount < FAKE_MAX_ITEMS) {
            FakeNode* node = &model->nodes[model->nodeCount++];
            CopyField(node->name, f[1]);
            CopyField(node->id, f[2]);
            node->state = State(f[3]);
        } else if (!strcmp(f[0], "group") && n > 3 && model->groupCount < FAKE_MAX_ITEMS) {
            FakeGroup* group = &model->groups[model->groupCount++];
            CopyField(group->name, f[1]);
            group->state = State(f[2]);
            CopyField(group->owner, f[3]);
        } else if (!strcmp(f[0], "resource")) {
            AddResource(model, f, n);
        } else if (!strcmp(f[0], "down")) {
            /* May stand on any line; without a code 1722 stays. */
            model->down = 1;
            if (n > 1) model->downCode = (uint32_t)strtoul(f[1], NULL, 10);
        } else if (!strcmp(f[0], "fail") && n > 2 && model->failureCount < FAKE_MAX_ITEMS) {
            FakeFailure* failure = &model->failures[model->failureCount++];
            CopyField(failure->call, f[1]);
            failure->code = (uint32_t)strtoul(f[2], NULL, 10);
            CopyField(failure->item, n > 3 ? f[3] : "");
        }
    }
    fclose(file);
}

uint32_t FakeModelFailure(const FakeModel* model, const char* call, const char* item) {
    for (int i = 0; i < model->failureCount; ++i) {
        const FakeFailure* f = &model->failures[i];
        if (strcmp(f->call, call) != 0) continue;
        /* The first match in file order wins, so a record for one item must precede a general one
           for the same call. */
        if (f->item[0] == 0 || (item && strcmp(f->item, item) == 0)) return f->code;
    }
    return 0;
}

int FakeToUtf16(const char* text, char16_t* out, int max) {
    const unsigned char* p = (const unsigned char*)text;
    int n = 0;
    while (*p) {
        uint32_t c = *p++;
        /* Checking the following bytes keeps a cut-off sequence from running past the NUL. E2 82
           AC becomes 0x20AC here, and C3 A9 becomes 0xE9 in the next branch. */
        if (c >= 0xE0 && p[0] && p[1]) {
            c = ((c & 0x0F) << 12) | ((uint32_t)(p[0] & 0x3F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (c >= 0xC0 && p[0]) {
            c = ((c & 0x1F) << 6) | (p[0] & 0x3F);
            p += 1;
        }
        if (out) {
            /* Leaves one unit for the NUL. */
            if (n + 1 >= max) return -1;
            out[n] = (char16_t)c;
        }
        ++n;
    }
    if (out) out[n] = 0;
    return n;
}

static char16_t Fold(char16_t c) { return (c >= 'A' && c <= 'Z') ? (char16_t)(c - 'A' + 'a') : c; }

int FakeNameEquals(const char16_t* wide, const char* text) {
    char16_t other[FAKE_MAX_TEXT];
    if (!wide || FakeToUtf16(text, other, FAKE_MAX_TEXT) < 0) return 0;
    int i = 0;
    for (; wide[i] && other[i]; ++i) {
        if (Fold(wide[i]) != Fold(other[i])) return 0;
    }
    /* Equal only if both ended together, so "web" does not match "webs". */
    return wide[i] == other[i];
}
