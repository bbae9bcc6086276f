#!/bin/sh
# Runs the server given as the arguments in the foreground, for `make run`.
# A Ctrl-C reaches make as well as the server, and make reports a recipe
# that ends with a status other than 0 as a failure ("Error 2"). The server
# ends after SIGINT with 2 and after SIGTERM with 15, its clean ends; those
# become 0 here, so that a normal stop is quiet. Any other end is make's to
# report.
#
# A trap rather than an ignored signal: the server must get SIGINT with its
# default action, and a trapped signal is reset in the program the shell
# starts. The shell waits for the server before it runs the trap.
trap : INT
"$@"
status=$?
case $status in
  2 | 15) exit 0 ;;
esac
exit $status
