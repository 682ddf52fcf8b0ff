#!/bin/sh
# Quillet, the first-setup example's product.
echo "Quillet 1.0.2"
