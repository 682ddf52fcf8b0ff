#!/bin/sh
# Keyrook Agent, the sample product's service: keeps Keyrook's index of documents up to date.
echo "Keyrook Agent 4.2.1 (Brenlow sample service)"
