function run():int {
    var sum:int = 0;
    for (var i:int = 0; i < 3000; i++)
        for (var j:int = 0; j < 3000; j++)
            sum = (sum + i * j) & 0xFFFFFF;
    return sum;
}
print(run());
