/* The plug-in libraries of the tests: one source, built once per behaviour (PLUGIN_KIND).
 * Each answers the input variables with its own entries appended, so a run shows that it took
 * them, and misbehaves as its kind says. The stored state is the kind's parameter: the file
 * the hanging one writes its process id to, the variable the dropping one leaves out. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "wyx_plugin.h"

#define KIND_GOOD 1
#define KIND_SLOW 2
#define KIND_HANG 3
#define KIND_CRASH_FIRST 4
#define KIND_CRASH_SECOND 5
#define KIND_FAIL 6      /* answers -1 after a report */
#define KIND_EMPTY 7     /* answers 0 */
#define KIND_NEGATIVE 8  /* answers -5 */
#define KIND_HUGE 9      /* answers a length past the bound */
#define KIND_DROP 10
#define KIND_COUNT 11
#define KIND_NO_EXPORT 12
#define KIND_SHORT 13    /* announces more than it writes */
#define KIND_FORK_CRASH 14 /* starts a helper that lives on (its pid in the state file), then crashes */

#ifndef PLUGIN_KIND
#error PLUGIN_KIND names the behaviour
#endif

/* The result text of this call, built in a static buffer (each call builds it anew). */
static char result[1 << 16];

static void Append(const char* text) { strncat(result, text, sizeof result - strlen(result) - 1); }

/* One more pair, the value quoted as the comma text wants it. */
static void AppendPair(const char* name, const char* value) {
  if (result[0]) Append(",");
  Append(name);
  Append(",\"");
  for (const char* p = value; *p; ++p) {
    char c[3] = {*p, 0, 0};
    if (*p == '"') c[1] = '"';
    Append(c);
  }
  Append("\"");
}

#if PLUGIN_KIND == KIND_DROP
/* The next entry of a comma text from *p: its raw span; 0 at the end. */
static int NextEntry(const char** p, const char** start, size_t* size) {
  const char* s = *p;
  while (*s > 0 && *s <= 32) ++s;
  if (!*s) return 0;
  *start = s;
  if (*s == '"') {
    ++s;
    while (*s && !(*s == '"' && s[1] != '"')) s += *s == '"' ? 2 : 1;
    if (*s) ++s;
  } else {
    while (*s && *s != ',' && !(*s > 0 && *s <= 32)) ++s;
  }
  *size = (size_t)(s - *start);
  while (*s > 0 && *s <= 32) ++s;
  if (*s == ',') ++s;
  *p = s;
  return 1;
}

/* The input without the pair whose name is `drop`. */
static void CopyWithout(const char* variables, const char* drop) {
  const char* p = variables;
  const char *name, *value;
  size_t nameSize, valueSize;
  while (NextEntry(&p, &name, &nameSize) && NextEntry(&p, &value, &valueSize)) {
    if (nameSize == strlen(drop) && strncasecmp(name, drop, nameSize) == 0) continue;
    if (result[0]) Append(",");
    strncat(result, name, nameSize);
    Append(",");
    strncat(result, value, valueSize);
  }
}
#endif

#if PLUGIN_KIND == KIND_NO_EXPORT
/* Exported under another name only. */
int32_t SomethingElse(void) {
  AppendPair("NOT", "EXPORTED");
  return 0;
}
#else
int32_t RunTimeExecute(int32_t id, const char* variables, const char* state, wyx_plugin_progress progress,
                       int32_t* data, char* buffer) {
  char number[32];
  result[0] = 0;
#if PLUGIN_KIND == KIND_DROP
  CopyWithout(variables, state);
#else
  Append(variables);
#endif
  AppendPair("PLUGIN_STATE", state);
  snprintf(number, sizeof number, "%d", (int)id);
  AppendPair("PLUGIN_WINDOW", number);
#if PLUGIN_KIND == KIND_SLOW
  /* The second call only copies the text out: what the first saw is kept for it. */
  static int stopped = 0;
  if (!buffer) {
    /* Ten steps; with the state "until stopped" it goes on (for half a minute at most) until
     * the callback says stop, so a test of the cancel does not depend on when it arrives. */
    const int steps = strcmp(state, "until stopped") == 0 ? 1500 : 10;
    int step;
    stopped = 0;
    for (step = 1; step <= steps && !stopped; ++step) {
      const int percent = step * 10 > 100 ? 100 : step * 10;
      snprintf(number, sizeof number, "step %d", percent);
      stopped = !progress(percent, number);
      usleep(20000);
    }
  }
  AppendPair("PLUGIN_STOPPED", stopped ? "TRUE" : "FALSE");
#elif PLUGIN_KIND == KIND_HANG
  if (state[0]) {
    FILE* f = fopen(state, "w");
    if (f) {
      fprintf(f, "%d\n", (int)getpid());
      fclose(f);
    }
  }
  progress(5, "hanging");
  for (;;) pause();
#elif PLUGIN_KIND == KIND_CRASH_FIRST
  raise(SIGSEGV);
#elif PLUGIN_KIND == KIND_FORK_CRASH
  {
    const pid_t helper = fork();
    if (helper == 0) {
      sleep(30);
      _exit(0);
    }
    FILE* f = fopen(state, "w");
    if (f) {
      fprintf(f, "%d\n", (int)helper);
      fclose(f);
    }
    raise(SIGSEGV);
  }
#elif PLUGIN_KIND == KIND_CRASH_SECOND
  if (buffer) raise(SIGSEGV);
#elif PLUGIN_KIND == KIND_FAIL
  progress(50, "about to fail");
  return -1;
#elif PLUGIN_KIND == KIND_EMPTY
  result[0] = 0;
#elif PLUGIN_KIND == KIND_NEGATIVE
  return -5;
#elif PLUGIN_KIND == KIND_HUGE
  if (!buffer) return 0x7fffffff;
#elif PLUGIN_KIND == KIND_COUNT
  if (!buffer) ++*data;
  snprintf(number, sizeof number, "%d", (int)*data);
  AppendPair("PLUGIN_COUNT", number);
#endif
#if PLUGIN_KIND == KIND_SHORT
  if (!buffer) return (int32_t)strlen(result) + 100;
#else
  if (!buffer) return (int32_t)strlen(result);
#endif
  memcpy(buffer, result, strlen(result) + 1);
  return 0;
}
#endif
