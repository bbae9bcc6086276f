/*
 * Runs a program synchronously through GLib, with a copy of this process's environment, and turns
 * the outcome into a ProgramResult that owns its strings.
 */
#include "run_program.h"

#include <sys/wait.h>

namespace e2e {

ProgramResult run_program(const std::vector<std::string>& args, const std::string& home,
                          GSpawnChildSetupFunc setup, gpointer setup_data) {
  std::vector<gchar*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  // g_environ_setenv takes over the array and may return a different one, so env has to be
  // reassigned.
  if (!home.empty()) env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  ProgramResult r;
  const bool ran = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_SEARCH_PATH, setup, setup_data, &out, &err,
                                &wait_status, &error);
  g_strfreev(env);
  if (!ran) {
    // Nothing was captured in this case; status keeps its initial -1.
    r.err = error->message;
    g_error_free(error);
    return r;
  }
  r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  r.out = out;
  r.err = err;
  g_free(out);
  g_free(err);
  return r;
}

}  // namespace e2e
