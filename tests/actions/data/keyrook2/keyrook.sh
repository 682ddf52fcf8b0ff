#!/bin/sh
# Keyrook, the sample product: prints its version.
echo "Keyrook 4.2.1 (Brenlow sample product)"
