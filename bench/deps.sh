#!/bin/sh
# What the benchmark needs besides the build (not what TWN needs): the other
# duplicate finders it runs beside TWN, GNU time and python3.
set -eu
apt-get install -y jdupes fdupes rmlint rdfind time python3
