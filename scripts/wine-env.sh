# The Wine settings that every script of the project runs Wine with. Sourced, not run; a
# value already set in the environment is kept.
# Quiet: no debug channels, no Mono or Gecko prompts, no menu entries in the Unix desktop.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# Loopback servers of the tests must not go through a proxy.
export no_proxy="${no_proxy:-127.0.0.1,localhost}"
