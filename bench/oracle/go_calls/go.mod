module corvalt.bench/go_calls

go 1.19
